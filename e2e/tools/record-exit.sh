#!/bin/sh
# Started by WebKitWebDriver in place of the app. WebDriver never tells how the
# browser ended, so this runs the app, keeps its output out of the test log,
# and writes its pid and exit status where the tests read them:
#   $NOLVI_E2E_STATUS_DIR/app.pid   the app's pid, once started
#   $NOLVI_E2E_STATUS_DIR/app.exit  its exit status (128+N after signal N)
app="${NOLVI_E2E_APP:?NOLVI_E2E_APP names the app binary}"
dir="${NOLVI_E2E_STATUS_DIR:?NOLVI_E2E_STATUS_DIR names the status folder}"

rm -f "$dir/app.exit" "$dir/app.pid"
"$app" "$@" >>"$dir/app.log" 2>&1 &
child=$!
echo "$child" >"$dir/app.pid.tmp" && mv "$dir/app.pid.tmp" "$dir/app.pid"

# The driver may end us with a signal when a session is deleted: pass it on so
# the app gets the same chance to end, and still record how it ended.
trap 'kill -TERM "$child" 2>/dev/null' TERM INT HUP

while :; do
  wait "$child"
  status=$?
  # A trapped signal makes wait return before the child has ended.
  kill -0 "$child" 2>/dev/null || break
done
echo "$status" >"$dir/app.exit.tmp" && mv "$dir/app.exit.tmp" "$dir/app.exit"
exit "$status"
