// The texts the status line shows for the statuses of ViewComplete, -20 to
// 20. Every entry starts empty; a status outside that range has no text.
#pragma once

#include <QString>
#include <array>

namespace quorlin::demo {

class StatusTexts {
 public:
  static constexpr int LOWEST = -20;
  static constexpr int HIGHEST = 20;

  // False, and nothing kept, for a status outside the table.
  bool set(int status, const QString& text) {
    if (status < LOWEST || status > HIGHEST) return false;
    texts_[static_cast<size_t>(status - LOWEST)] = text;
    return true;
  }
  QString text(int status) const {
    if (status < LOWEST || status > HIGHEST) return {};
    return texts_[static_cast<size_t>(status - LOWEST)];
  }

 private:
  std::array<QString, HIGHEST - LOWEST + 1> texts_;
};

}  // namespace quorlin::demo
