#pragma once
// The numeric-text check shared by the number generators and the numeric fields.

#include <QString>

// True when the text, without blanks and control characters at both ends,
// holds only the digits 0..9 and points. The empty text passes, and so does
// "1.2.3": callers that convert the text must still check the conversion.
bool Is_Numeric(const QString &text);
