// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#ifndef VORLIX_WARNINGS_H
#define VORLIX_WARNINGS_H

// Every warning the format code and the handler log, under one logging category,
// "vorlix.icns", which is on for warnings unless the program's logging rules say
// otherwise (QT_LOGGING_RULES="vorlix.icns.warning=false" silences a hostile file).
//
// The texts are fixed: programs and tests match them, so they keep their wording even
// where the function they name no longer exists under that name (the classification
// still speaks as "parseIconEntryInfo()", the walk as "VorlixHandler::scanDevice()").
// Each is a printf format; the values it takes follow in its comment.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcIcns)

namespace IcnsWarning {

// The walk over the blocks.
// position (as decimal text), type code text, block length
constexpr char BadHeader[]
    = "VorlixHandler::scanDevice(): Failed, bad header at pos %s. OSType \"%s\", length %u";
constexpr char FileIncomplete[] = "VorlixHandler::scanDevice(): Failed, file is incomplete.";
// the position after the entry (as decimal text)
constexpr char BadTableEntry[]
    = "VorlixHandler::scanDevice(): Warning! Table of contents contains a bad entry! Stop at "
      "device pos: %s bytes. This file may be corrupted.";
// container code text, position and the bytes missing (as decimal texts)
constexpr char ContainerShort[]
    = "Scan of the icon variant container (\"%s\") failed at pos %s.\nReason: Scan didn't reach "
      "the end of this container's block, delta: %s bytes. This file may be corrupted.";

// The classification of picture blocks; each takes the type code's text.
constexpr char TypeCodeMismatch[] = "parseIconEntryInfo(): Failed, OSType doesn't match: \"%s\"";
constexpr char ArgbUnknownSize[]
    = "parseIconEntryInfo(): Failed, ARGB icon of unknown size. OSType: \"%s\"";
constexpr char UnknownGroup32[]
    = "parseIconEntryInfo(): Failed, 32bit icon from an unknown group. OSType: \"%s\"";

// Reading pictures.
constexpr char NotParsed[] = "VorlixHandler::read(): The device wasn't parsed properly!";
// width, height, the limit in MiB (all qint64), type code text
constexpr char TooLarge[] = "VorlixHandler::read(): Failed, image of %lldx%lld pixels exceeds the "
                            "limit of %lld MiB. OSType: \"%s\"";
// width, height (qint64), type code text
constexpr char CutShort[]
    = "VorlixHandler::read(): Failed, image data of %lldx%lld pixels is cut short. OSType: \"%s\"";
// the compressed format ("png", "jp2" or "unknown"), type code text
constexpr char Undecodable[]
    = "VorlixHandler::read(): Failed, compressed format \"%s\" is not supported by your Qt "
      "library or this file is corrupt. OSType: \"%s\"";
// depth, type code text
constexpr char UnsupportedDepth[]
    = "VorlixHandler::read(): Failed, unsupported icon bit depth: %u, OSType: \"%s\"";
// the mask's depth, its type code text
constexpr char MaskDepth[] = "readMask(): Failed, unusual bit depth: %u OSType: \"%s\"";

// Probing.
constexpr char NoReadableDevice[] = "VorlixHandler::canRead() called without a readable device";
constexpr char SequentialDevice[] = "VorlixHandler::canRead() called on a sequential device";

// Writing.
// the sub-type asked for, the sub-types there are (", " between them)
constexpr char UnknownSubType[]
    = "VorlixHandler::write(): Failed, unknown sub-type \"%s\"; the sub-types are %s";
constexpr char NoWritableDevice[] = "VorlixHandler::write(): Failed, no writable device";
constexpr char EmptyImage[] = "VorlixHandler::write(): Failed, the picture is empty";
// The family writer's texts begin with the name of the function called: "encodeFamily()",
// "encodeFamilyPicture()" or "writeFamily()". Each takes that name first.
// type code text
constexpr char NoSlot[] = "%s: Failed, no slot for the type \"%s\"";
// width, height, type code text, the slot's side twice
constexpr char DoesNotFit[] = "%s: Failed, a %dx%d picture does not fit \"%s\" (%dx%d)";
// type code text
constexpr char NoPngStream[] = "%s: Failed, the picture for \"%s\" could not be made a PNG stream";
// type code text
constexpr char TwoPictures[] = "%s: Failed, two pictures for \"%s\"";
// the length in bytes
constexpr char FamilyTooLong[] = "%s: Failed, the family would be %lld bytes long";
constexpr char FamilyNoDevice[] = "writeFamily(): Failed, no writable device";
// the device's error text
constexpr char ShortWrite[] = "writeFamily(): Failed, the device took only part of the file: %s";

} // namespace IcnsWarning

#endif
