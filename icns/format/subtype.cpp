// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "subtype.h"

#include "typecode.h"

#include <QtEndian>

namespace {

bool isPrintable(char c)
{
    return uchar(c) >= 0x20 && uchar(c) <= 0x7e;
}

bool allPrintable(const QByteArray &bytes)
{
    for (char c : bytes)
        if (!isPrintable(c))
            return false;
    return true;
}

} // namespace

QByteArray printableOrHex(const QByteArray &bytes)
{
    return allPrintable(bytes) ? bytes : bytes.toHex();
}

QByteArray containerText(quint32 container)
{
    return printableOrHex(osTypeBytes(container));
}

QByteArray joinSubType(quint32 container, quint32 type)
{
    // Code 0 stands for "no container", so the type's four bytes are the whole text.
    if (container == 0)
        return osTypeBytes(type);
    // Only the container ever turns to hex; the type keeps its raw bytes even when unprintable.
    // The text is therefore 9 or 13 bytes long, the lengths splitSubType tells apart.
    return containerText(container) + '-' + osTypeBytes(type);
}

// The length picks the form: 4 for a bare type, 9 or 13 with a container. The outputs are written
// only on success.
bool splitSubType(const QByteArray &subType, quint32 *container, quint32 *type)
{
    quint32 outer = 0;
    QByteArray inner;
    if (subType.size() == 4) {
        inner = subType;
    } else if (subType.size() == 9 && subType.at(4) == '-' && allPrintable(subType.left(4))) {
        outer = osTypeFromBytes(subType.left(4));
        inner = subType.mid(5);
    } else if (subType.size() == 13 && subType.at(8) == '-') {
        const QByteArray digits = subType.left(8);
        // Checked first because fromHex skips characters that are not hex digits and also takes
        // upper case.
        for (char c : digits)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        outer = osTypeFromBytes(QByteArray::fromHex(digits));
        // Hex stands only for a code that has an unprintable byte.
        if (allPrintable(osTypeBytes(outer)))
            return false;
        inner = subType.mid(9);
    } else {
        return false;
    }
    // A type of four zero bytes is refused after a container but passes alone, as joinSubType(0,
    // 0) writes it.
    if (subType.size() != 4 && osTypeFromBytes(inner) == 0)
        return false;
    *container = outer;
    *type = osTypeFromBytes(inner);
    return true;
}

namespace {

QByteArray printable(const char *bytes, int size)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray out;
    out.reserve(size * 4);
    for (int i = 0; i < size && bytes[i] != '\0'; ++i) {
        const char c = bytes[i];
        if (isPrintable(c)) {
            out += c;
        } else {
            out += "\\x";
            // The cast keeps the index in 0-15 where char is signed: 0xfb gives 'f', then 'b'.
            out += digits[uchar(c) >> 4];
            out += digits[uchar(c) & 15];
        }
    }
    return out;
}

} // namespace

QByteArray printableText(const QByteArray &bytes)
{
    return printable(bytes.constData(), bytes.size());
}

// Warnings print codes block by block, so this makes one array, not two.
QByteArray osTypeText(quint32 code)
{
    char bytes[4];
    qToBigEndian(code, bytes);
    return printable(bytes, 4);
}
