// ZBar as the benchmarks' peer: the scanner with every symbology on (QR Code
// included) over a grey buffer wrapped as Y800, ZBar's 8-bit grey format.
#ifndef VISTREL_BENCH_ZBAR_SCANNER_H_
#define VISTREL_BENCH_ZBAR_SCANNER_H_

#include <zbar.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel_bench {

class ZbarScanner {
 public:
  // `pixels` (width x height bytes) must outlive the scanner.
  ZbarScanner(const std::vector<uint8_t>& pixels, int width, int height) {
    scanner_ = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner_, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 1);
    image_ = zbar::zbar_image_create();
    zbar::zbar_image_set_format(image_, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image_, width, height);
    zbar::zbar_image_set_data(image_, pixels.data(), pixels.size(), nullptr);
  }
  ~ZbarScanner() {
    zbar::zbar_image_destroy(image_);
    zbar::zbar_image_scanner_destroy(scanner_);
  }
  ZbarScanner(const ZbarScanner&) = delete;
  ZbarScanner& operator=(const ZbarScanner&) = delete;

  // The number of symbols found.
  int Scan() { return zbar::zbar_scan_image(scanner_, image_); }
  // The first symbol's data, empty when nothing was found.
  std::string Data() const {
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image_);
    if (symbol == nullptr) return "";
    return std::string(zbar::zbar_symbol_get_data(symbol),
                       zbar::zbar_symbol_get_data_length(symbol));
  }
  // The first symbol as "SYMBOLOGY data", or "nothing".
  std::string Described() const {
    const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image_);
    if (symbol == nullptr) return "nothing";
    return std::string(zbar::zbar_get_symbol_name(zbar::zbar_symbol_get_type(symbol))) + " " +
           Data();
  }

 private:
  zbar::zbar_image_scanner_t* scanner_;
  zbar::zbar_image_t* image_;
};

}  // namespace vistrel_bench

#endif  // VISTREL_BENCH_ZBAR_SCANNER_H_
