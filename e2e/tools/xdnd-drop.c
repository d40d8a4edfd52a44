/* Drags a file onto an X window and drops it there, as a file manager does:
 * the source side of the XDND protocol (version 5), carrying text/uri-list.
 *
 *   xdnd-drop WINDOW X Y FILE
 *
 * WINDOW is the target top-level window (decimal id), X and Y the pointer
 * position in root coordinates. Prints one JSON line with what the target
 * answered: {"aware":…,"accepted":…,"dropped":…,"finished":…,"served":…}.
 * "served" says whether the target asked for the dragged data. Exits 0 when
 * the protocol ran to its end, whatever the target answered. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

enum { XDND_VERSION = 5, ANSWER_TIMEOUT_MS = 3000 };

static Display *display;
static Window source, target;
static Atom XdndAware, XdndSelection, XdndEnter, XdndPosition, XdndStatus, XdndDrop, XdndLeave,
    XdndFinished, XdndActionCopy, UriList;
static char uri_list[4096];
static int served;

static long now_ms(void) {
  struct timeval tv;
  gettimeofday(&tv, NULL);
  return tv.tv_sec * 1000L + tv.tv_usec / 1000;
}

static void send_to_target(Atom type, long l1, long l2, long l3, long l4) {
  XEvent ev;
  memset(&ev, 0, sizeof ev);
  ev.xclient.type = ClientMessage;
  ev.xclient.display = display;
  ev.xclient.window = target;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)source;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(display, target, False, NoEventMask, &ev);
  XFlush(display);
}

/* The target may ask for the data at any time after the enter message. */
static void serve_selection(const XSelectionRequestEvent *req) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.display = req->display;
  reply.xselection.requestor = req->requestor;
  reply.xselection.selection = req->selection;
  reply.xselection.target = req->target;
  reply.xselection.time = req->time;
  reply.xselection.property = None;
  if (req->target == UriList) {
    Atom property = req->property != None ? req->property : req->target;
    XChangeProperty(display, req->requestor, property, UriList, 8, PropModeReplace,
                    (unsigned char *)uri_list, (int)strlen(uri_list));
    reply.xselection.property = property;
    served = 1;
  }
  XSendEvent(display, req->requestor, False, NoEventMask, &reply);
  XFlush(display);
}

/* Waits for a client message of `type` from the target, serving data requests
 * meanwhile. Returns 1 and fills `out` when it came, 0 on timeout. */
static int wait_for(Atom type, XClientMessageEvent *out) {
  long deadline = now_ms() + ANSWER_TIMEOUT_MS;
  while (now_ms() < deadline) {
    while (XPending(display)) {
      XEvent ev;
      XNextEvent(display, &ev);
      if (ev.type == SelectionRequest) {
        serve_selection(&ev.xselectionrequest);
      } else if (ev.type == ClientMessage && ev.xclient.message_type == type) {
        *out = ev.xclient;
        return 1;
      }
    }
    struct timeval pause = {0, 10000};
    select(0, NULL, NULL, NULL, &pause);
  }
  return 0;
}

static int has_xdnd_aware(Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = NULL;
  int aware = XGetWindowProperty(display, w, XdndAware, 0, 1, False, AnyPropertyType, &type,
                                 &format, &count, &after, &data) == Success &&
              type != None;
  if (data) XFree(data);
  return aware;
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: %s WINDOW X Y FILE\n", argv[0]);
    return 2;
  }
  target = (Window)strtoul(argv[1], NULL, 0);
  int x = atoi(argv[2]), y = atoi(argv[3]);
  snprintf(uri_list, sizeof uri_list, "file://%s\r\n", argv[4]);

  display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XdndAware = XInternAtom(display, "XdndAware", False);
  XdndSelection = XInternAtom(display, "XdndSelection", False);
  XdndEnter = XInternAtom(display, "XdndEnter", False);
  XdndPosition = XInternAtom(display, "XdndPosition", False);
  XdndStatus = XInternAtom(display, "XdndStatus", False);
  XdndDrop = XInternAtom(display, "XdndDrop", False);
  XdndLeave = XInternAtom(display, "XdndLeave", False);
  XdndFinished = XInternAtom(display, "XdndFinished", False);
  XdndActionCopy = XInternAtom(display, "XdndActionCopy", False);
  UriList = XInternAtom(display, "text/uri-list", False);

  source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(display, XdndSelection, source, CurrentTime);

  int aware = has_xdnd_aware(target), accepted = 0, dropped = 0, finished = 0;
  if (aware) {
    XClientMessageEvent answer;
    send_to_target(XdndEnter, (long)XDND_VERSION << 24, (long)UriList, None, None);
    /* Two positions, as a moving pointer gives, before letting go. */
    for (int step = 0; step < 2; ++step) {
      send_to_target(XdndPosition, 0, ((long)(x + step) << 16) | (y + step), CurrentTime,
                     (long)XdndActionCopy);
      if (wait_for(XdndStatus, &answer)) accepted = (answer.data.l[1] & 1) != 0;
    }
    /* A source drops only on a target that accepted; elsewhere it leaves. */
    if (accepted) {
      send_to_target(XdndDrop, 0, CurrentTime, 0, 0);
      dropped = 1;
      finished = wait_for(XdndFinished, &answer);
    } else {
      send_to_target(XdndLeave, 0, 0, 0, 0);
    }
  }
  printf("{\"aware\":%s,\"accepted\":%s,\"dropped\":%s,\"finished\":%s,\"served\":%s}\n",
         aware ? "true" : "false", accepted ? "true" : "false", dropped ? "true" : "false",
         finished ? "true" : "false", served ? "true" : "false");
  XCloseDisplay(display);
  return 0;
}
