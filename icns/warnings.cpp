/*
 * Defines the logging category the icon writer warns through; debug and info messages are off by
 * default.
 */
#include "warnings.h"

Q_LOGGING_CATEGORY(lcIcns, "vorlix.icns", QtWarningMsg)
