#pragma once
// Display helpers: sizes in kilobytes and Boolean words.
#include <QString>
#include <cstdint>

namespace formatLib {

// Whole kilobytes (0 for a negative count) with the locale's digit grouping, then "KB":
// 1,536,000 bytes give "1,500KB".
QString SizeInKB(int64_t bytes);
// "YES"/"NO" with the yes/no style, else "TRUE"/"FALSE".
QString BoolText(bool value, bool yesNo);

}  // namespace formatLib

using namespace formatLib;
