// The reach benchmark's peers through their public interfaces, each giving
// what it read in our format names: ZBar with every symbology on over the
// whole image (every symbol it reports), libdmtx's first Data Matrix
// symbol within a time limit.
#ifndef VISTREL_BENCH_REACH_PEERS_H_
#define VISTREL_BENCH_REACH_PEERS_H_

#include <cstdint>
#include <string>
#include <vector>

#ifdef VISTREL_HAVE_ZBAR
#include <zbar.h>
#endif
#ifdef VISTREL_HAVE_DMTX
#include <dmtx.h>
#endif

namespace vistrel_bench {

// One symbol as a reader reported it: our format name ("EAN_13", ...) or
// the peer's own symbology name when we have no such format.
struct Reading {
  std::string format;
  std::string text;
};

#ifdef VISTREL_HAVE_ZBAR
// The check digit that completes twelve EAN-13 digits.
inline char Ean13Check(const std::string& digits12) {
  int sum = 0;
  for (int i = 0; i < 12; ++i) sum += (digits12[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - sum % 10) % 10);
}

// ZBar's symbol in our terms: its ISBN-10 and ISBN-13 readings are EAN-13
// symbols (an ISBN-10 text stands for 978, its nine digits and a new check
// digit), its Codabar text keeps the start and stop characters that ours
// leaves out, its composite is the EAN-13 or UPC-A symbol with its add-on.
inline Reading ZbarReading(zbar::zbar_symbol_type_t type, std::string text) {
  switch (type) {
    case zbar::ZBAR_EAN8: return {"EAN_8", text};
    case zbar::ZBAR_UPCE: return {"UPC_E", text};
    case zbar::ZBAR_UPCA: return {"UPC_A", text};
    case zbar::ZBAR_EAN13:
    case zbar::ZBAR_ISBN13:
    case zbar::ZBAR_COMPOSITE: return {"EAN_13", text};
    case zbar::ZBAR_ISBN10: {
      if (text.size() == 10) {
        std::string ean = "978" + text.substr(0, 9);
        text = ean + Ean13Check(ean);
      }
      return {"EAN_13", text};
    }
    case zbar::ZBAR_I25: return {"ITF", text};
    case zbar::ZBAR_CODABAR: {
      auto guard = [](char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); };
      if (text.size() >= 2 && guard(text.front()) && guard(text.back())) {
        text = text.substr(1, text.size() - 2);
      }
      return {"CODABAR", text};
    }
    case zbar::ZBAR_CODE39: return {"CODE_39", text};
    case zbar::ZBAR_CODE93: return {"CODE_93", text};
    case zbar::ZBAR_CODE128: return {"CODE_128", text};
    case zbar::ZBAR_QRCODE: return {"QR_CODE", text};
    default: return {zbar::zbar_get_symbol_name(type), text};
  }
}

// Every symbol ZBar finds in a grey image (width x height bytes), add-ons
// left out.
class ZbarReader {
 public:
  ZbarReader() {
    scanner_ = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner_, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
  }
  ~ZbarReader() { zbar::zbar_image_scanner_destroy(scanner_); }
  ZbarReader(const ZbarReader&) = delete;
  ZbarReader& operator=(const ZbarReader&) = delete;

  std::vector<Reading> Read(const uint8_t* pixels, int width, int height) {
    zbar::zbar_image_t* image = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image, width, height);
    zbar::zbar_image_set_data(image, pixels, size_t(width) * height, nullptr);
    std::vector<Reading> readings;
    if (zbar::zbar_scan_image(scanner_, image) > 0) {
      for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(image); s != nullptr;
           s = zbar::zbar_symbol_next(s)) {
        // A bare EAN-2 or EAN-5 add-on is not a symbol of its own: without
        // the EAN-13 or UPC-A beside it nothing was read.
        const zbar::zbar_symbol_type_t type = zbar::zbar_symbol_get_type(s);
        if (type == zbar::ZBAR_EAN2 || type == zbar::ZBAR_EAN5) continue;
        readings.push_back(ZbarReading(type,
                                       std::string(zbar::zbar_symbol_get_data(s),
                                                   zbar::zbar_symbol_get_data_length(s))));
      }
    }
    zbar::zbar_image_destroy(image);
    return readings;
  }

 private:
  zbar::zbar_image_scanner_t* scanner_;
};
#endif

#ifdef VISTREL_HAVE_DMTX
// libdmtx's first Data Matrix symbol in a grey image, giving up the search
// after timeout_ms (a region found in time is still decoded). Empty when
// nothing was read.
inline std::vector<Reading> DmtxRead(const uint8_t* pixels, int width, int height,
                                     int timeout_ms) {
  std::vector<Reading> readings;
  DmtxImage* image =
      dmtxImageCreate(const_cast<uint8_t*>(pixels), width, height, DmtxPack8bppK);
  if (image == nullptr) return readings;
  DmtxDecode* decode = dmtxDecodeCreate(image, 1);
  if (decode != nullptr) {
    DmtxTime timeout = dmtxTimeAdd(dmtxTimeNow(), timeout_ms);
    DmtxRegion* region = dmtxRegionFindNext(decode, &timeout);
    if (region != nullptr) {
      DmtxMessage* message = dmtxDecodeMatrixRegion(decode, region, DmtxUndefined);
      if (message != nullptr) {
        readings.push_back({"DATA_MATRIX",
                            std::string(reinterpret_cast<const char*>(message->output),
                                        static_cast<size_t>(message->outputIdx))});
        dmtxMessageDestroy(&message);
      }
      dmtxRegionDestroy(&region);
    }
    dmtxDecodeDestroy(&decode);
  }
  dmtxImageDestroy(&image);
  return readings;
}
#endif

}  // namespace vistrel_bench

#endif  // VISTREL_BENCH_REACH_PEERS_H_
