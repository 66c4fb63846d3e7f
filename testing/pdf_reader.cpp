/*
 * Runs poppler's command-line tools through popen and turns their text output or written image
 * files into structures the tests can check. commandOutput is the single path to the tools: it
 * collects all of standard output and throws if the command cannot start or exits non-zero.
 * pdfInfo and pdfImageList parse the text; pdfPageSize builds on pdfInfo. pdfImages and
 * pdfPageRendered have the tools write binary PNM files into the work folder, decode them with
 * readPnm into 0x00RRGGBB pixels, and delete the files.
 */
#include "quorlin/testing/pdf_reader.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "quorlin/testing/temp_dir.h"

namespace quorlin::testing {
namespace {

// Single quotes make the shell treat spaces as part of the path.
std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A binary PBM, PGM or PPM file.
ExtractedImage readPnm(const std::string& path) {
  // Reads P4 as one bit per pixel and P5 as one gray byte; any other magic is read as three bytes
  // per pixel. Only maximum 1 (P4) or 255 is accepted, so 16-bit samples are refused.
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maximum = 1;
  in >> magic >> width >> height;
  // P4 has no maximum in its header, so the value stays 1.
  if (magic != "P4") in >> maximum;
  // Skips the single whitespace byte between the header and the raster.
  in.get();
  if (!in || width <= 0 || height <= 0 || maximum != (magic == "P4" ? 1 : 255))
    throw std::runtime_error("unreadable image " + path);
  ExtractedImage image{width, height, {}};
  image.pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
  // P4 packs eight pixels per byte and pads each row to a whole byte: width 10 takes 2 bytes.
  const size_t rowBytes = magic == "P4" ? (static_cast<size_t>(width) + 7) / 8
                          : magic == "P5" ? static_cast<size_t>(width)
                                          : static_cast<size_t>(width) * 3;
  std::vector<uint8_t> row(rowBytes);
  for (int y = 0; y < height; ++y) {
    if (!in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(rowBytes)))
      throw std::runtime_error("short image " + path);
    for (int x = 0; x < width; ++x) {
      if (magic == "P4") {
        // Bit 7 is the leftmost pixel and a set bit is black. For example, x = 9 reads byte 1 with
        // mask 0x40.
        const bool black = row[static_cast<size_t>(x) >> 3] & (0x80 >> (x & 7));
        image.pixels.push_back(black ? 0x000000 : 0xFFFFFF);
      } else if (magic == "P5") {
        const uint32_t g = row[static_cast<size_t>(x)];
        // The gray level is copied into all three channels.
        image.pixels.push_back(g << 16 | g << 8 | g);
      } else {
        const uint8_t* p = &row[3 * static_cast<size_t>(x)];
        image.pixels.push_back(static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]);
      }
    }
  }
  return image;
}

}  // namespace

std::string commandOutput(const std::string& command) {
  // The pclose deleter closes the pipe if reading throws.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string output;
  char buffer[4096];
  size_t read = 0;
  while ((read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, read);
  // release() hands the pipe over so that pclose runs once. A non-zero status throws, and the
  // collected output is dropped.
  const int status = ::pclose(pipe.release());
  if (status != 0) throw std::runtime_error(command + " failed");
  return output;
}

std::map<std::string, std::string> pdfInfo(const std::string& pdf) {
  std::map<std::string, std::string> facts;
  std::istringstream lines(commandOutput("pdfinfo " + quoted(pdf)));
  std::string line;
  while (std::getline(lines, line)) {
    // Splits at the first colon so values that contain colons stay whole. Leading spaces of the
    // value are dropped, and a repeated key keeps its last value.
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    facts[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  return facts;
}

PageSizePoints pdfPageSize(const std::string& pdf) {
  PageSizePoints size;
  // at() throws std::out_of_range when pdfinfo prints no "Page size". A value like "595.276 x
  // 841.89 pts (A4)" gives width 595.276 and height 841.89; the words after are ignored.
  std::istringstream text(pdfInfo(pdf).at("Page size"));
  std::string by;
  text >> size.width >> by >> size.height;
  return size;
}

std::vector<PdfImageEntry> pdfImageList(const std::string& pdf) {
  std::vector<PdfImageEntry> entries;
  std::istringstream lines(commandOutput("pdfimages -list " + quoted(pdf)));
  std::string line;
  // The first two lines are the column heading and its rule, not images.
  std::getline(lines, line);  // heading
  std::getline(lines, line);  // rule
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    PdfImageEntry entry;
    int number = 0;
    std::string type;
    // The columns are read in order: page, image number, type, width, height, colour, components,
    // bits and encoding. A line that fails to parse is dropped.
    fields >> entry.page >> number >> type >> entry.width >> entry.height >> entry.colour >> entry.components >>
        entry.bitsPerComponent >> entry.encoding;
    if (fields) entries.push_back(entry);
  }
  return entries;
}

std::vector<ExtractedImage> pdfImages(const std::string& pdf, const std::string& workDir) {
  const std::string prefix = workDir + "/image";
  commandOutput("pdfimages " + quoted(pdf) + " " + quoted(prefix));
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(workDir))
    if (entry.path().filename().string().rfind("image-", 0) == 0) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  std::vector<ExtractedImage> images;
  for (const std::string& file : files) {
    images.push_back(readPnm(file));
    // Each file is removed after it is read, so a later call in the same folder does not pick it
    // up again.
    std::filesystem::remove(file);
  }
  return images;
}

ExtractedImage pdfPageRendered(const std::string& pdf, int dpi, const std::string& workDir) {
  const std::string prefix = workDir + "/rendered";
  // -singlefile writes prefix.ppm with no page number. Turning off both kinds of anti-aliasing
  // keeps edge pixels at exact colours.
  commandOutput("pdftoppm -r " + std::to_string(dpi) + " -f 1 -l 1 -singlefile -aa no -aaVector no " + quoted(pdf) + " " + quoted(prefix));
  ExtractedImage page = readPnm(prefix + ".ppm");
  std::filesystem::remove(prefix + ".ppm");
  return page;
}

}  // namespace quorlin::testing
