# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""What the benchmark scripts share: the top-level blocks of an icon file, its PNG
slots, and how an option with a value is taken from the command line."""

import struct


def icns_blocks(data):
    """The top-level blocks of an ICNS file's bytes, in file order: (type code, payload)."""
    position = 8
    while position + 8 <= len(data):
        code, length = struct.unpack('>4sI', data[position:position + 8])
        if length < 8:
            break
        yield code.decode('latin-1'), data[position + 8:position + length]
        position += length


def png_slots(data):
    """The lengths of the top-level PNG payloads of an ICNS file's bytes, by type code."""
    return {code: len(payload) for code, payload in icns_blocks(data)
            if payload.startswith(b'\x89PNG')}


def take_option(args, name):
    """The value given after option `name` in args, both taken out of args; None without it."""
    if name not in args:
        return None
    at = args.index(name)
    value = args[at + 1]
    del args[at:at + 2]
    return value
