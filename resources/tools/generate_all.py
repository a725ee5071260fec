#!/usr/bin/python3
"""Regenerates every embedded resource: impulse responses, font, control images and
the background. Deterministic: every run writes the same bytes."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import make_background  # noqa: E402
import make_controls  # noqa: E402
import make_font  # noqa: E402
import make_impulse_responses  # noqa: E402


def main(argv):
    make_impulse_responses.main()
    make_font.main()
    make_controls.main()
    # the background last: its optional preview pastes the control images onto it
    make_background.main(argv)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
