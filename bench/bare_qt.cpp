// SPDX-FileCopyrightText: 2026 The Vorlix authors
// SPDX-License-Identifier: MIT

// A program that links Qt Core and Qt Gui, as the tool does, and does nothing: the
// cost of starting any such process (loading and relocating Qt and the libraries it
// needs), which extract_vs_icns2png.py shows beside the tool's runs.

#include <QImage>

int main()
{
    // One call into each library, so that the linker keeps both.
    return QImage().isNull() && qVersion() ? 0 : 1;
}
