// The driver's numeric result codes, as DataCom returns them: the public
// header's numbers under the names the driver's code uses.
#ifndef QX_MODBUS_ERROR_CODE_H
#define QX_MODBUS_ERROR_CODE_H

#include "Tovrena_QX_Series.h"

namespace qx {

// The driver's result codes. A failure code is its base plus the category
// offset of the entry served.
enum ErrorCode : int {
    CodeSuccess = QxSuccess,
    CodeBadReply = QxBadReply,       // expected length, but a wrong CRC or an access other than read or write
    CodeNoReply = QxNoReply,         // nothing arrived where a reply was expected
    CodeWrongLength = QxWrongLength, // any other length, exception replies and replies to a broadcast included
};

// The largest category that is added to a failure code; any other adds 0.
inline constexpr int kLastCodedCategory = QxLastCodedCategory;

inline int categoryOffset(int category)
{
    return category >= 0 && category <= kLastCodedCategory ? category : 0;
}

} // namespace qx

#endif
