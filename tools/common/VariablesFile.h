// The lines of a variables file, the list qx-host and the benchmark master
// poll: area,address,count[,station[,format]] a line, '#' starting a
// comment. What the fields mean is each tool's to judge; this reads the file
// (its path UTF-8 on every system) and cuts its lines into trimmed fields.
#ifndef QX_TOOLS_COMMON_VARIABLES_FILE_H
#define QX_TOOLS_COMMON_VARIABLES_FILE_H

#include "tools/common/Result.h"

#include <string>
#include <vector>

namespace qx::tools {

struct VariableLine {
    int number = 0;                  // 1 for the file's first line
    std::vector<std::string> fields; // split at commas, blanks trimmed
};

// The fields of one line; none for a blank line or a comment.
std::vector<std::string> variableFields(std::string line);

// Every line of the file that holds fields, or why the file cannot be read.
// A UTF-8 byte order mark before the first line is dropped.
Result<std::vector<VariableLine>> readVariablesFile(const std::string& path);

} // namespace qx::tools

#endif
