// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_SUBTYPE_H
#define VORLIX_SUBTYPE_H

// The texts of type codes: the sub-type that names a picture ("ic08", "odrp-ICN#",
// "f229928f-ic09"), and the form in which warnings print a code.

#include <QByteArray>

// A picture's sub-type: its type code's four bytes, with the code of the container
// that holds it and '-' in front when there is one. The container appears as its four
// characters when all are printable ASCII (20-7E), otherwise as eight lowercase hex
// digits: a nested family under FD D9 2F A8 names its pictures "fdd92fa8-ic09".
QByteArray joinSubType(quint32 container, quint32 type);

// The container's part of a sub-type, as above.
QByteArray containerText(quint32 container);

// Bytes as they are where every one is printable ASCII, else in lower-case hex: how
// sub-types spell codes.
QByteArray printableOrHex(const QByteArray &bytes);

// The reverse of joinSubType: false for a text that is no sub-type.
bool splitSubType(const QByteArray &subType, quint32 *container, quint32 *type);

// A type code as warnings print it: its bytes up to the first zero byte, each byte
// outside 20-7E as \xNN, so that a file cannot put control sequences into a console
// ("\xfb\xecs$"). Printable codes print as they are.
QByteArray osTypeText(quint32 code);

// The same for any bytes, a sub-type say.
QByteArray printableText(const QByteArray &bytes);

#endif
