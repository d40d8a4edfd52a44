// A task after the page's pending ones, without the clamping of nested timers: a frame is
// painted between tasks whenever one is due. Work done in steps (find, Replace All) runs so.
const findTasks = new MessageChannel();
const findTaskQueue = [];
findTasks.port1.onmessage = () => findTaskQueue.shift()?.();
export function nextFindTask(task) {
  findTaskQueue.push(task);
  findTasks.port2.postMessage(null);
}
