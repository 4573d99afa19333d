/*
 * Defines report functions with empty bodies: strings passed in are left unchanged.
 */
#include "report/report.h"

namespace report {

void WriteReport() {}
void WriteReportHeader(std::string& out, const std::string& reportName) {
  (void)out;
  (void)reportName;
}
void WriteReportRows(std::string& out) { (void)out; }

}  // namespace report
