"""The progress line of a played session.

On a terminal one line is rewritten in place (spin, balance, level, stake;
the countdown during a pause); elsewhere (a pipe, a log) plain lines are
written instead: every 50th spin and the start of every pause."""


class Progress:
    def __init__(self, stream, every=50):
        self.stream = stream
        self.tty = bool(getattr(stream, "isatty", lambda: False)())
        self.every = every
        self.width = 0
        self.pausing = False
        self.last_spin = 0

    def _line(self, text):
        if self.tty:
            pad = max(0, self.width - len(text))
            self.stream.write("\r" + text + " " * pad)
            self.width = len(text)
        else:
            self.stream.write(text + "\n")
        self.stream.flush()

    def spin(self, text, spins):
        self.pausing = False
        if self.tty or (spins // self.every > self.last_spin // self.every):
            self._line(text)
        self.last_spin = spins

    def pause(self, text):
        if self.tty or not self.pausing:
            self._line(text)
        self.pausing = True

    def close(self):
        if self.tty and self.width:
            self.stream.write("\n")
            self.stream.flush()
        self.width = 0
