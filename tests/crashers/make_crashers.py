#!/usr/bin/env python3
"""Writes the hostile files of this folder. Each one must be refused cleanly: no
picture decodes, nothing crashes, the device does not grow. tst_hostile reads every
*.icns here; a new finding gets a file of its own, made here or added by hand."""

import os
import struct
import zlib


def be32(value):
    return struct.pack('>I', value & 0xFFFFFFFF)


def header(code, length):
    return code + be32(length)


def block(code, payload=b''):
    return header(code, len(payload) + 8) + payload


def root(*blocks):
    body = b''.join(blocks)
    return header(b'icns', len(body) + 8) + body


def codestream_header(width, height, components, tile=0):
    """The start of a bare JPEG 2000 codestream: SOC and the SIZ marker, 8-bit
    components, one tile unless given; nothing decodable after it."""
    siz = struct.pack('>HIIIIIIIIH', 0, width, height, 0, 0, tile or width, tile or height, 0, 0,
                      components) + b'\x07\x01\x01' * components
    return b'\xff\x4f\xff\x51' + struct.pack('>H', len(siz) + 2) + siz


def png_chunk(kind, data):
    return be32(len(data)) + kind + data + be32(zlib.crc32(kind + data))


def png_header(width, height):
    """A PNG that declares its size and then breaks off: an empty IDAT chunk follows
    the header, so the size can be read but no pixel can be decoded."""
    ihdr = struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + png_chunk(b'IHDR', ihdr) + png_chunk(b'IDAT', b'')


FILES = {
    # Table-of-contents entries whose lengths add up past 4 GiB: the running payload
    # position must not wrap back into the file. Nothing follows the table.
    'toc_lengths_past_4gib': root(block(b'TOC ', header(b'it32', 0xFFFFFFF0)
                                        + header(b'it32', 0xFFFFFFF0)
                                        + header(b'it32', 0xFFFFFFF0))),
    # A table that claims 536870911 entries in a file of a few bytes.
    'toc_claims_more_entries_than_file': root(header(b'TOC ', 0xFFFFFFFF)
                                              + header(b'it32', 8) + header(b'is32', 8)),
    # An entry of length 0: its payload length wraps to 4 GiB - 8, the running
    # position does not move.
    'zero_length_toc_entry': root(block(b'TOC ', header(b'is32', 0) + header(b'ic08', 0))),
    # A variant container of 4 GiB whose inner block claims 2 GiB.
    'container_longer_than_file': root(header(b'odrp', 0xFFFFFFFF) + header(b'it32', 0x7FFFFFFF)),
    # An inner block of length 0 stops the container walk.
    'container_inner_length_zero': root(block(b'tile', header(b'it32', 0) + bytes(16))),
    # A picture block of length 4 at the very end: its payload length wraps.
    'block_length_below_eight': root(header(b'it32', 4)),
    # A PNG listed in the table of contents with length 4, so that its payload length
    # wraps to almost 4 GiB: only the bytes present may be read.
    'png_length_wrapped': root(block(b'TOC ', header(b'ic08', 4)), block(b'ic08', png_header(16, 16))),
    # A PNG declaring 30000 x 30000 pixels, far above the picture limit.
    'png_declares_huge_size': root(block(b'ic10', png_header(30000, 30000))),
    # JPEG 2000 headers declaring a picture far above the limit (bare codestream), and
    # one whose picture fits but whose decoding would not: OpenJPEG keeps 4 bytes per
    # sample of each of the 4 components (JP2 boxes around the codestream).
    'jp2_declares_huge_size': root(block(b'ic10', codestream_header(100000, 100000, 3) + bytes(32))),
    'jp2_working_memory_above_limit': root(block(b'ic10', b'\0\0\0\x0cjP  \r\n\x87\n'
        + struct.pack('>I', 8 + 45 + 12) + b'jp2c' + codestream_header(8192, 8192, 4)
        + bytes(12))),
    # A JPEG 2000 header declaring nearly the largest size there is: the bytes of its
    # picture exceed 64 bits (found by the fuzzer).
    'jp2_declares_largest_size': root(block(b'ic10', codestream_header(0xFFFFFFFF, 0xFFFFFFFE, 3)
        + bytes(32))),
    # A PNG header declaring the largest size there is: the bytes its scan lines would
    # take exceed 64 bits (found by the fuzzer).
    'png_declares_largest_size': root(block(b'ic10', png_header(0xFFFFFFFF, 0xFFFFFFFF))),
    # A PNG one column above the limit (8193 x 8192 x 4 bytes > 256 MiB).
    'png_one_column_above_limit': root(block(b'ic10', png_header(8193, 8192))),
    # 24-bit raw pixels of 32752 x 32752 by the block's length, the largest square that
    # a 32-bit length can describe at four bytes a pixel. It is the last block: its
    # payload skip runs off the end.
    'raw_rgb_above_limit': root(header(b'ic32', 32752 * 32752 * 4 + 8)),
    # 8-bit raw pixels of 8208 x 8208, the smallest square above the limit at depth 8.
    'raw_indexed_above_limit': root(header(b'icl8', 8208 * 8208 + 8) + bytes(64)),
    # A 1-bit picture followed by its mask, 65520 x 65520 by the block's length.
    'picture_and_mask_above_limit': root(header(b'ICON', 65520 * 65520 // 4 + 8) + bytes(64)),
    # A PNG whose Exif chunk claims 1.6 GB in a stream of a few dozen bytes: the PNG
    # decoder reserves a chunk whole before it reads it (found by the fuzzer).
    'png_chunk_longer_than_stream': root(block(b'ic08', b'\x89PNG\r\n\x1a\n'
        + png_chunk(b'IHDR', struct.pack('>IIBBBBB', 256, 256, 8, 6, 0, 0, 0))
        + be32(0x61000038) + b'eXIf' + b'MM\0*' + bytes(16))),
    # A root claiming 4 GiB.
    'root_length_past_end': header(b'icns', 0xFFFFFFFF) + block(b'it32', bytes(8)),
    # A block whose type code is 0.
    'zero_type_block': root(header(b'\0\0\0\0', 16) + bytes(8)),
}

if __name__ == '__main__':
    folder = os.path.dirname(os.path.abspath(__file__))
    for name, data in FILES.items():
        with open(os.path.join(folder, name + '.icns'), 'wb') as out:
            out.write(data)
