// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

#include "warnings.h"

Q_LOGGING_CATEGORY(lcIcns, "vorlix.icns", QtWarningMsg)
