// CUPS destinations: what a printer prints on, and print jobs whose PDF
// document streams to the server as it is written.
#include <memory>

#include "cups_library.h"
#include "print_destination.h"
#include "quorlin/platform/kernel.h"

namespace quorlin::platform::print {
namespace {

constexpr int CONNECT_TIMEOUT_MS = 30'000;

// The deleters below run only on what the loaded library made.
struct DestFree {
  void operator()(cups_dest_t* dest) const { cupsLibrary()->freeDests(1, dest); }
};
struct HttpClose {
  void operator()(http_t* http) const { cupsLibrary()->httpClose(http); }
};
struct DestInfoFree {
  void operator()(cups_dinfo_t* info) const { cupsLibrary()->freeDestInfo(info); }
};
struct OptionsFree {
  int count = 0;
  cups_option_t* options = nullptr;
  ~OptionsFree() {
    if (options) cupsLibrary()->freeOptions(count, options);
  }
};
using UniqueDest = std::unique_ptr<cups_dest_t, DestFree>;
using UniqueHttp = std::unique_ptr<http_t, HttpClose>;
using UniqueDestInfo = std::unique_ptr<cups_dinfo_t, DestInfoFree>;

// A destination with a connection to its server and what the server says of it.
struct Connected {
  const CupsLibrary* cups = nullptr;
  UniqueDest dest;
  UniqueHttp http;
  UniqueDestInfo info;
};

// A connection of its own to the scheduler this process talks to (a socket
// or a host, as the CUPS settings say), which knows its destinations.
UniqueHttp connectToServer(const CupsLibrary& cups) {
  return UniqueHttp(cups.httpConnect2(cups.server(), cups.ippPort(), nullptr, AF_UNSPEC, cups.encryption(), 1,
                                      CONNECT_TIMEOUT_MS, nullptr));
}

// Without the client library there is no server to ask, as when none runs.
std::optional<Connected> connect(const std::string& name) {
  Connected c;
  c.cups = cupsLibrary();
  if (c.cups) c.dest.reset(c.cups->getNamedDest(CUPS_HTTP_DEFAULT, name.empty() ? nullptr : name.c_str(), nullptr));
  if (!c.dest) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return std::nullopt;
  }
  c.http = connectToServer(*c.cups);
  if (c.http) c.info.reset(c.cups->copyDestInfo(c.http.get(), c.dest.get()));
  if (!c.http || !c.info) {
    SetLastError(ERROR_NOT_READY);
    return std::nullopt;
  }
  return c;
}

PaperSize paperOf(const cups_size_t& size) {
  return PaperSize{size.width, size.length, size.left, size.top, size.right, size.bottom};
}

class CupsJob final : public PrintDestination {
 public:
  CupsJob(Connected connected, int job) : c_(std::move(connected)), job_(job) {}
  ~CupsJob() override { abandon(); }

  bool write(const void* data, size_t size) override {
    if (!open_) return false;
    if (c_.cups->writeRequestData(c_.http.get(), static_cast<const char*>(data), size) != HTTP_STATUS_CONTINUE) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    return true;
  }

  bool complete() override {
    if (!open_) return false;
    open_ = false;
    if (c_.cups->finishDestDocument(c_.http.get(), c_.dest.get(), c_.info.get()) != IPP_STATUS_OK) {
      SetLastError(ERROR_WRITE_FAULT);
      cancel();
      return false;
    }
    return true;
  }

  // The half-sent document's request is cut off with its connection; the
  // job is then cancelled over a new one.
  void abandon() override {
    if (!open_) return;
    open_ = false;
    cancel();
  }

  int jobNumber() const override { return job_; }

 private:
  void cancel() {
    c_.http.reset();
    UniqueHttp fresh = connectToServer(*c_.cups);
    if (fresh) c_.cups->cancelDestJob(fresh.get(), c_.dest.get(), job_);
  }

  Connected c_;
  int job_;
  bool open_ = true;
};

}  // namespace

std::unique_ptr<PrintDestination> openCupsJob(const std::string& name, const std::string& title,
                                              const std::string& media) {
  auto connected = connect(name);
  if (!connected) return nullptr;
  Connected& c = *connected;
  const CupsLibrary& cups = *c.cups;
  OptionsFree options;
  if (!media.empty()) options.count = cups.addOption(CUPS_MEDIA, media.c_str(), options.count, &options.options);
  int job = 0;
  if (cups.createDestJob(c.http.get(), c.dest.get(), c.info.get(), &job, title.c_str(), options.count,
                        options.options) != IPP_STATUS_OK ||
      job <= 0) {
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  if (cups.startDestDocument(c.http.get(), c.dest.get(), c.info.get(), job, title.c_str(), CUPS_FORMAT_PDF,
                            options.count, options.options, 1) != HTTP_STATUS_CONTINUE) {
    cups.cancelDestJob(c.http.get(), c.dest.get(), job);
    SetLastError(ERROR_NOT_READY);
    return nullptr;
  }
  return std::make_unique<CupsJob>(std::move(c), job);
}

std::optional<std::string> cupsDefaultDestination() {
  const CupsLibrary* cups = cupsLibrary();
  if (!cups) return std::nullopt;
  UniqueDest dest(cups->getNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr));
  if (!dest) return std::nullopt;
  return std::string(dest->name);
}

std::optional<CupsPrinter> findCupsPrinter(const std::string& name, const std::optional<PaperSize>& wanted) {
  auto connected = connect(name);
  if (!connected) return std::nullopt;
  Connected& c = *connected;
  CupsPrinter printer;
  printer.name = c.dest->name;
  cups_size_t size{};
  if (wanted) {
    printer.paper = *wanted;
    if (c.cups->getDestMediaBySize(c.http.get(), c.dest.get(), c.info.get(), wanted->width, wanted->length,
                               CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
      printer.paper = paperOf(size);
      printer.media = size.media;
    }
  } else if (c.cups->getDestMediaDefault(c.http.get(), c.dest.get(), c.info.get(), CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
    printer.paper = paperOf(size);
    printer.media = size.media;
  } else {
    printer.paper = systemPaper();
  }
  return printer;
}

}  // namespace quorlin::platform::print
