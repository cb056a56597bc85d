# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""The PNG slots of an icon file, for the benchmarks that count the writers' bytes."""

import struct


def png_slots(data):
    """The lengths of the top-level PNG payloads of an ICNS file's bytes, by type code."""
    slots = {}
    position = 8
    while position + 8 <= len(data):
        code, length = struct.unpack('>4sI', data[position:position + 8])
        if length < 8:
            break
        payload = data[position + 8:position + length]
        if payload.startswith(b'\x89PNG'):
            slots[code.decode('latin-1')] = len(payload)
        position += length
    return slots
