#!/bin/sh
# Runs a command with an X display for wine's windows: the caller's when it
# has one, otherwise a virtual one of its own for the length of the command.
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a "$@"
