// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_TYPECODE_H
#define VORLIX_TYPECODE_H

// Type codes (OSTypes): the four characters that name every block of an icon file.

#include <QByteArray>

// An OSType is a four-character block type code kept as a 32-bit number whose most
// significant byte is the first character; the file stores it big-endian.
constexpr quint32 osType(const char (&code)[5])
{
    return quint32(quint8(code[0])) << 24 | quint32(quint8(code[1])) << 16
        | quint32(quint8(code[2])) << 8 | quint32(quint8(code[3]));
}

// The block that holds the dark appearance of today's app icons, a nested family
// whose code is outside the type-code pattern.
constexpr quint32 DarkFamilyType = osType("\xfd\xd9\x2f\xa8");

// The four bytes of a type code, most significant first; zero bytes are kept.
QByteArray osTypeBytes(quint32 code);

// The type code spelt by four bytes; any other length names no type and gives 0.
quint32 osTypeFromBytes(const QByteArray &bytes);

// A type code's text split into the group letter, the depth digits and the mask
// suffix ("ICN#": group N, no digits, suffix "#"; "s8mk": group s, depth 8, "mk").
struct TypeCodeParts
{
    bool matched = false;
    quint32 group = 0; // the group letter's Latin-1 code
    bool hasDepth = false;
    quint32 depth = 0; // the value of the depth digits
    bool hasMask = false;
};
TypeCodeParts splitTypeCode(quint32 code);

// Whether the type code's text (its bytes up to the first zero byte, as Latin-1) has
// the form of a picture type: letters, a group letter, up to two digits, an optional
// mask suffix ("ICN#", "il32", "s8mk").
bool matchesTypeCodePattern(quint32 code);

// The split, with the warning for a code outside the pattern (whose parts did not
// match), whose block then makes no picture and is looked at no further.
TypeCodeParts acceptedTypeCode(quint32 code);

// The warning for a code outside the pattern.
void warnTypeCodeMismatch(quint32 code);

#endif
