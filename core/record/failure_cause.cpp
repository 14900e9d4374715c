#include "core/record/failure_cause.h"

namespace pellrun {

namespace {

struct CauseRule {
    const char* text;  // a part of the error text
    const char* cause;
};

// In order: the first rule whose text the error holds names the cause.
constexpr CauseRule kCauseRules[] = {
    {"differs from the folder", "校验不符"},
    {"file not readable", "录音文件无法读取"},
    {"configuration block changed", "设置区被改动"},
    {"no answer to the read", "回读无应答"},
    {"line error rate", "线路误码率过高"},
    {"timed out", "模块无应答"},
    {"no module answered", "模块无应答"},
    {"no answer after an erase", "模块无应答"},  // pulled in the middle of the pass
    {"line lost", "串口或线路故障"},
    {"write failed", "串口或线路故障"},
    {"port missing", "串口或线路故障"},
    {"port busy", "串口或线路故障"},
    {"port not open", "串口或线路故障"},
    {"no permission", "串口或线路故障"},
    {"line setting refused", "串口或线路故障"},
};
constexpr const char* kDifferenceCause = "校验不符";
constexpr const char* kOtherCause = "其他";

}  // namespace

std::string FailureCauseOf(const RecordRow& row) {
    if (row.firstDifference) return kDifferenceCause;
    for (const CauseRule& rule : kCauseRules)
        if (row.error.find(rule.text) != std::string::npos) return rule.cause;
    return kOtherCause;
}

std::string FailureCauseSql() {
    std::string sql =
        std::string("CASE WHEN first_difference IS NOT NULL THEN '") + kDifferenceCause + "'";
    // The rule texts hold no quote or LIKE wildcard.
    for (const CauseRule& rule : kCauseRules)
        sql += std::string(" WHEN COALESCE(error, '') LIKE '%") + rule.text + "%' THEN '" +
               rule.cause + "'";
    return sql + " ELSE '" + kOtherCause + "' END";
}

}  // namespace pellrun
