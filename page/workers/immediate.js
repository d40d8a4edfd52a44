// setImmediate for the libraries a worker imports after this file. Without it the zip reader
// inside mammoth waits on setTimeout(0) between the steps of reading each part, and a chain of
// timeouts is held to 4 ms a step: a .docx took a few hundred milliseconds longer to convert.
// Callbacks run in the order they were asked for, each in a task of its own.
if (typeof self.setImmediate !== 'function') {
  const waiting = [];
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const next = waiting.shift();
    if (next) next();
  };
  self.setImmediate = (callback, ...args) => {
    waiting.push(() => callback(...args));
    channel.port2.postMessage(null);
  };
}
