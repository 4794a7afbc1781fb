#!/usr/bin/env python3
"""Makes LOGO.PAS and LOGOPAL.PAS from the sample picture logo.pcx with the real converters.

Runs brakto and trimbel under a pseudo-terminal, as a person at a terminal would, and answers
their dialogues. Both run in a fresh folder holding a copy of logo.pcx, so that the picture's name
in the generated header is always "logo.pcx" and the output is the same byte for byte wherever the
tree lies. The converters run headless (TERM=dumb, no display server).

Usage:
  regenerate.py --brakto PATH --trimbel PATH [--out DIR]

DIR defaults to this script's folder, where the committed files live. Exits with 0 when both files
were written, 1 otherwise, with the reason and the converter's screen on the standard error.
"""

import argparse
import os
import pty
import select
import shutil
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = "logo.pcx"
# The logo's rectangle in the sample picture (make_logo.py).
RECTANGLE = ("57", "50", "262", "103")

PICTURE_DIALOGUE = [
    ("Pcx Filename...........: ", SAMPLE),
    ("Pascal Filename........: ", "LOGO.PAS"),
    ("Picture procedure......: ", "Logo"),
    ("X1 Coord (left)........: ", RECTANGLE[0]),
    ("Y1 Coord (up)..........: ", RECTANGLE[1]),
    ("X2 Coord (right).......: ", RECTANGLE[2]),
    ("Y2 Coord (down)........: ", RECTANGLE[3]),
]
PALETTE_DIALOGUE = [
    ("Pcx Filename...........: ", SAMPLE),
    ("Pascal Filename........: ", "LOGOPAL.PAS"),
    ("Palette procedure......: ", "LogoPalette"),
]
SUCCESS = "Succesfully converted!"
TIMEOUT = 20.0


class Failed(Exception):
    pass


class Session:
    """A program on a pseudo-terminal: its output so far, keys sent to it, its exit code."""

    def __init__(self, program, cwd):
        env = dict(os.environ, TERM="dumb")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.pid, self.master = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve(program, [program], env)
            finally:
                os._exit(127)
        self.output = b""
        self.status = None

    def _pump(self, timeout):
        ready, _, _ = select.select([self.master], [], [], timeout)
        if not ready:
            return
        try:
            data = os.read(self.master, 4096)
        except OSError:  # the program has closed the terminal
            data = b""
        if data:
            self.output += data
        else:
            self._reap(block=True)

    def _reap(self, block):
        if self.status is None:
            pid, status = os.waitpid(self.pid, 0 if block else os.WNOHANG)
            if pid == self.pid:
                self.status = status

    def wait_for(self, text, since):
        """Waits until `text` appears in the output after position `since`; returns its end."""
        wanted = text.encode()
        deadline = time.monotonic() + TIMEOUT
        while True:
            at = self.output.find(wanted, since)
            if at >= 0:
                return at + len(wanted)
            if self.status is not None or time.monotonic() > deadline:
                raise Failed("no %r on the screen" % text)
            self._pump(0.05)
            self._reap(block=False)

    def send(self, keys):
        os.write(self.master, keys.encode())

    def exit_code(self):
        deadline = time.monotonic() + TIMEOUT
        while self.status is None:
            if time.monotonic() > deadline:
                os.kill(self.pid, signal.SIGKILL)
                self._reap(block=True)
                raise Failed("did not end")
            self._pump(0.05)
            self._reap(block=False)
        if os.WIFEXITED(self.status):
            return os.WEXITSTATUS(self.status)
        return 128 + os.WTERMSIG(self.status)

    def close(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            self._reap(block=True)
        os.close(self.master)


def convert(program, dialogue, workdir):
    session = Session(program, workdir)
    try:
        seen = 0
        for prompt, answer in dialogue:
            seen = session.wait_for(prompt, seen)
            session.send(answer + "\r")
        session.wait_for(SUCCESS, seen)
        code = session.exit_code()
        if code != 0:
            raise Failed("ended with exit code %d" % code)
    except Failed as failure:
        screen = session.output.decode("latin-1")[-2000:]
        raise Failed("%s: %s\n--- its screen ---\n%s" % (os.path.basename(program), failure, screen))
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--brakto", required=True, help="the brakto program")
    parser.add_argument("--trimbel", required=True, help="the trimbel program")
    parser.add_argument("--out", default=HERE, help="folder for LOGO.PAS and LOGOPAL.PAS")
    args = parser.parse_args()

    workdir = tempfile.mkdtemp(prefix="vgapas-regenerate-")
    try:
        shutil.copyfile(os.path.join(HERE, SAMPLE), os.path.join(workdir, SAMPLE))
        convert(os.path.abspath(args.brakto), PICTURE_DIALOGUE, workdir)
        convert(os.path.abspath(args.trimbel), PALETTE_DIALOGUE, workdir)
        for name in ("LOGO.PAS", "LOGOPAL.PAS"):
            made = os.path.join(workdir, name)
            if not os.path.isfile(made):
                raise Failed("%s was not written" % name)
            shutil.copyfile(made, os.path.join(args.out, name))
    except (Failed, OSError) as failure:
        print("regenerate.py: %s" % failure, file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(workdir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
