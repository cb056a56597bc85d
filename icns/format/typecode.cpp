// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// Type codes: their bytes, and the split of their text into group, depth and mask.

#include "typecode.h"

#include "subtype.h"
#include "warnings.h"

#include <QtEndian>

QByteArray osTypeBytes(quint32 code)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(code, bytes.data());
    return bytes;
}

quint32 osTypeFromBytes(const QByteArray &bytes)
{
    if (bytes.size() != 4)
        return 0;
    return qFromBigEndian<quint32>(bytes.constData());
}

// The type code's text (its bytes up to the first zero, as Latin-1 characters) split
// as the pattern "^(?<junk>[a-z|A-Z]{0,4})(?<group>[a-z|A-Z]{1})(?<depth>[\d]{0,2})
// (?<mask>[#mk]{0,2})$" splits it. The text has at most four characters, so the ways
// to split it are tried one by one, in the order a backtracking matcher tries them:
// the longest junk first, then the longest run of digits; the suffix takes the rest.
TypeCodeParts splitTypeCode(quint32 code)
{
    uchar text[4];
    int length = 0;
    while (length < 4 && uchar(code >> (24 - 8 * length)) != 0) {
        text[length] = uchar(code >> (24 - 8 * length));
        ++length;
    }
    // The pattern's letter class is written [a-z|A-Z], so '|' counts as a letter.
    const auto isLetter
        = [](uchar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '|'; };
    const auto isDigit = [](uchar c) { return c >= '0' && c <= '9'; };
    const auto isSuffix = [](uchar c) { return c == '#' || c == 'm' || c == 'k'; };
    TypeCodeParts parts;
    // The first character is a letter in every split, as junk or as the group, and
    // every one is a letter, a digit or a suffix character.
    if (length == 0 || !isLetter(text[0]))
        return parts;
    for (int i = 1; i < length; ++i)
        if (!isLetter(text[i]) && !isDigit(text[i]) && !isSuffix(text[i]))
            return parts;
    for (int junk = qMin(4, length - 1); junk >= 0; --junk) {
        bool letters = isLetter(text[junk]);
        for (int i = 0; i < junk && letters; ++i)
            letters = isLetter(text[i]);
        if (!letters)
            continue;
        for (int digits = 2; digits >= 0; --digits) {
            const int suffix = length - junk - 1 - digits;
            if (suffix < 0 || suffix > 2)
                continue;
            bool fits = true;
            for (int i = junk + 1; i < junk + 1 + digits && fits; ++i)
                fits = isDigit(text[i]);
            for (int i = junk + 1 + digits; i < length && fits; ++i)
                fits = isSuffix(text[i]);
            if (!fits)
                continue;
            parts.matched = true;
            parts.group = text[junk];
            parts.hasDepth = digits > 0;
            for (int i = junk + 1; i < junk + 1 + digits; ++i)
                parts.depth = parts.depth * 10 + (text[i] - '0');
            parts.hasMask = suffix > 0;
            return parts;
        }
    }
    return parts;
}

bool matchesTypeCodePattern(quint32 code)
{
    return splitTypeCode(code).matched;
}

TypeCodeParts acceptedTypeCode(quint32 code)
{
    const TypeCodeParts parts = splitTypeCode(code);
    if (!parts.matched)
        warnTypeCodeMismatch(code);
    return parts;
}

void warnTypeCodeMismatch(quint32 code)
{
    qCWarning(lcIcns, IcnsWarning::TypeCodeMismatch, osTypeText(code).constData());
}
