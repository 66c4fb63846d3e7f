// Where a printed document goes: a PDF file, or a CUPS print job that the
// document streams into as its pages end.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "page_geometry.h"
#include "pdf_writer.h"
#include "quorlin/platform/print.h"

namespace quorlin::platform::print {

class PrintDestination : public ByteSink {
 public:
  // The document is whole: the file is in place, the job submitted. False
  // (last error set) when that failed; the document is then dropped.
  virtual bool complete() = 0;
  // Drops the document: no file is left, a job is cancelled.
  virtual void abandon() = 0;
  virtual int jobNumber() const = 0;
};

// Writes into a new file beside `path`, renamed to `path` on completion.
// Null (last error set) when the file cannot be created.
std::unique_ptr<PrintDestination> openPdfFile(const std::string& path);

// A job titled `title` on the CUPS destination `name` (empty: the default),
// asking for `media` (a PWG media name; empty: the printer's choice). Null
// (last error set) when the server is not there or refuses the job.
std::unique_ptr<PrintDestination> openCupsJob(const std::string& name, const std::string& title,
                                              const std::string& media);

// A CUPS destination and the paper it prints on.
struct CupsPrinter {
  std::string name;
  PaperSize paper;
  std::string media;  // the paper's PWG name, when the printer gave one
};

// The destination `name` (empty: the default) and, for `wanted` (nothing:
// the printer's default paper), the paper with the printer's margins.
// Nothing when there is no such destination or no server.
std::optional<CupsPrinter> findCupsPrinter(const std::string& name, const std::optional<PaperSize>& wanted);

}  // namespace quorlin::platform::print

namespace quorlin::platform::print {

// The name of the CUPS default destination; nothing when there is none or no server.
std::optional<std::string> cupsDefaultDestination();

}  // namespace quorlin::platform::print
