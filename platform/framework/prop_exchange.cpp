// Property exchange over a stream, a property bag, or to defaults.
#include <bit>
#include <cstring>

#include "quorlin/platform/framework.h"

namespace quorlin::framework {
namespace {

using com::Variant;

// Every value takes its default and nothing is read or written, so a reset never throws.
class ResetExchange final : public CPropExchange {
 public:
  ResetExchange() : CPropExchange(PropExchangeMode::Reset) {}
  void exchangeVersion(DWORD currentVersion) override { version_ = currentVersion; }
  void exchangeShort(const char*, int16_t& value, int16_t defaultValue) override { value = defaultValue; }
  void exchangeLong(const char*, int32_t& value, int32_t defaultValue) override { value = defaultValue; }
  void exchangeColor(const char*, OLE_COLOR& value, OLE_COLOR defaultValue) override {
    value = defaultValue;
  }
  void exchangeBool(const char*, BOOL& value, BOOL defaultValue) override { value = defaultValue; }
  void exchangeDouble(const char*, double& value, double defaultValue) override { value = defaultValue; }
  void exchangeString(const char*, std::string& value, const std::string& defaultValue) override {
    value = defaultValue;
  }
};

// Values packed one after another, little-endian, without names.
class StreamExchange final : public CPropExchange {
 public:
  // A stream carries no names, so names appear only in error messages, and defaults are ignored:
  // missing data throws instead of loading a default.
  StreamExchange(IStream* stream, PropExchangeMode mode) : CPropExchange(mode), stream_(stream) {}

  // On save the current version is written; on load the stored four bytes replace it.
  void exchangeVersion(DWORD currentVersion) override {
    version_ = currentVersion;
    scalar<uint32_t>("the version", version_);
  }
  void exchangeShort(const char* name, int16_t& value, int16_t) override { scalar(name, value); }
  void exchangeLong(const char* name, int32_t& value, int32_t) override { scalar(name, value); }
  void exchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR) override { scalar(name, value); }
  // The bit pattern is stored as eight bytes, so a double comes back exactly as saved.
  void exchangeDouble(const char* name, double& value, double) override {
    uint64_t bits = std::bit_cast<uint64_t>(value);
    scalar(name, bits);
    value = std::bit_cast<double>(bits);
  }
  // One byte is used, and any nonzero byte loads as TRUE.
  void exchangeBool(const char* name, BOOL& value, BOOL) override {
    uint8_t byte = value ? 1 : 0;
    scalar(name, byte);
    value = byte ? TRUE : FALSE;
  }
  // A length prefix is followed by the raw bytes with no terminator.
  void exchangeString(const char* name, std::string& value, const std::string&) override {
    if (IsLoading()) {
      const uint32_t length = readLength(name);
      // The length is checked against the limit and against the bytes left in the stream before
      // value.assign allocates that many characters.
      if (length > PX_MAX_STRING_LENGTH || length > remaining())
        throw PropExchangeError(std::string(name) + ": a length of " + std::to_string(length) +
                                " runs past the end of the stream");
      value.assign(length, '\0');
      readBytes(name, value.data(), length);
      return;
    }
    if (value.size() > PX_MAX_STRING_LENGTH)
      throw PropExchangeError(std::string(name) + " is too long to save");
    writeLength(name, static_cast<uint32_t>(value.size()));
    writeBytes(name, value.data(), static_cast<ULONG>(value.size()));
  }

 private:
  // Bytes are little-endian whatever the host; example: an int16_t of 0x1234 is written as 34 12,
  // and -2 as an int32_t as FE FF FF FF; shifting is done on the unsigned type.
  template <class T>
  void scalar(const char* name, T& value) {
    uint8_t bytes[sizeof(T)];
    if (IsLoading()) {
      readBytes(name, bytes, sizeof bytes);
      std::make_unsigned_t<T> bits = 0;
      for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::make_unsigned_t<T>>(bytes[i]) << (8 * i);
      value = static_cast<T>(bits);
      return;
    }
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    writeBytes(name, bytes, sizeof bytes);
  }

  // One byte below 0xFF is the length; after FF, two bytes below 0xFFFE are the length; after FF
  // FF FF, four bytes follow; example: 300 is FF 2C 01.
  uint32_t readLength(const char* name) {
    uint8_t shortLength = 0;
    scalar(name, shortLength);
    if (shortLength < 0xFF) return shortLength;
    uint16_t mediumLength = 0;
    scalar(name, mediumLength);
    if (mediumLength < 0xFFFE) return mediumLength;
    if (mediumLength == 0xFFFE)
      throw PropExchangeError(std::string(name) + ": 0xFFFE is not a length prefix");
    uint32_t longLength = 0;
    scalar(name, longLength);
    return longLength;
  }

  // The mirror of readLength; example: 0xFFFE does not fit the two-byte form, so it is written as
  // FF FF FF followed by FE FF 00 00, and writeLength never produces a two-byte 0xFFFE.
  void writeLength(const char* name, uint32_t length) {
    uint8_t shortLength = length < 0xFF ? static_cast<uint8_t>(length) : 0xFF;
    scalar(name, shortLength);
    if (length < 0xFF) return;
    uint16_t mediumLength = length < 0xFFFE ? static_cast<uint16_t>(length) : 0xFFFF;
    scalar(name, mediumLength);
    if (length < 0xFFFE) return;
    scalar(name, length);
  }

  // The stream size minus the current position; if Stat or Seek fails this is 0, so any nonempty
  // string then fails to load.
  ULONGLONG remaining() const {
    STATSTG statistics{};
    ULONGLONG position = 0;
    if (FAILED(stream_->Stat(&statistics, 0)) || FAILED(stream_->Seek(0, STREAM_SEEK_CUR, &position)))
      return 0;
    return statistics.cbSize > position ? statistics.cbSize - position : 0;
  }

  // A short read is an error, and a zero count skips the call, so an empty string never touches
  // the stream.
  void readBytes(const char* name, void* buffer, ULONG count) {
    ULONG read = 0;
    if (count && (FAILED(stream_->Read(buffer, count, &read)) || read != count))
      throw PropExchangeError(std::string(name) + ": the stream ends early");
  }

  void writeBytes(const char* name, const void* buffer, ULONG count) {
    ULONG written = 0;
    if (count && (FAILED(stream_->Write(buffer, count, &written)) || written != count))
      throw PropExchangeError(std::string(name) + ": the stream refused the write");
  }

  // Neither StreamExchange nor BagExchange owns its stream or bag; the caller keeps it alive for
  // the exchange.
  IStream* stream_;
};

// Each value under its name; a missing or unconvertible value loads the default.
class BagExchange final : public CPropExchange {
 public:
  // Values missing from the bag or not convertible load the default, while a refused write throws.
  BagExchange(IPropertyBag* bag, PropExchangeMode mode) : CPropExchange(mode), bag_(bag) {}

  void exchangeVersion(DWORD currentVersion) override {
    version_ = currentVersion;
    exchange("_Version", version_, currentVersion, VT_I4);
  }
  void exchangeShort(const char* name, int16_t& value, int16_t defaultValue) override {
    exchange(name, value, defaultValue, VT_I2);
  }
  void exchangeLong(const char* name, int32_t& value, int32_t defaultValue) override {
    exchange(name, value, defaultValue, VT_I4);
  }
  // Colours are kept as VT_I4; a system colour such as 0x80000005 is stored as -2147483643 and
  // assignFrom turns it back into the unsigned value.
  void exchangeColor(const char* name, OLE_COLOR& value, OLE_COLOR defaultValue) override {
    exchange(name, value, defaultValue, VT_I4);
  }
  void exchangeBool(const char* name, BOOL& value, BOOL defaultValue) override {
    exchange(name, value, defaultValue, VT_BOOL);
  }
  void exchangeDouble(const char* name, double& value, double defaultValue) override {
    exchange(name, value, defaultValue, VT_R8);
  }
  void exchangeString(const char* name, std::string& value, const std::string& defaultValue) override {
    exchange(name, value, defaultValue, VT_BSTR);
  }

 private:
  template <class T>
  void exchange(const char* name, T& value, const T& defaultValue, VARTYPE type) {
    if (IsLoading()) {
      Variant stored;
      Variant converted;
      // The stored variant goes through coerceVariant, so I4 and UI4 swap by bits and other types
      // are converted; no error log is passed to Read.
      if (FAILED(bag_->Read(name, &stored, nullptr)) || FAILED(coerceVariant(stored, type, converted)))
        value = defaultValue;
      else
        assignFrom(converted, value);
      return;
    }
    Variant converted;
    if (FAILED(coerceVariant(variantOf(value), type, converted)) ||
        FAILED(bag_->Write(name, &converted)))
      throw PropExchangeError(std::string(name) + ": the property bag refused the value");
  }

  IPropertyBag* bag_;
};

}  // namespace

// Reset mode ignores the stream and gives a reset exchange, so a null stream is acceptable there.
std::unique_ptr<CPropExchange> makeStreamExchange(IStream* stream, PropExchangeMode mode) {
  if (mode == PropExchangeMode::Reset) return makeResetExchange();
  return std::make_unique<StreamExchange>(stream, mode);
}

std::unique_ptr<CPropExchange> makeBagExchange(IPropertyBag* bag, PropExchangeMode mode) {
  if (mode == PropExchangeMode::Reset) return makeResetExchange();
  return std::make_unique<BagExchange>(bag, mode);
}

// The reset exchange takes no source at all; both factories return it for Reset mode.
std::unique_ptr<CPropExchange> makeResetExchange() { return std::make_unique<ResetExchange>(); }

}  // namespace quorlin::framework
