/*
 * Corrects a Reed-Solomon block in place. Decode computes syndromes, and when one is non-zero
 * RunEuclideanAlgorithm derives the error locator sigma and evaluator omega from them.
 * FindErrorLocations takes the roots of sigma, FindErrorMagnitudes combines the locations with
 * omega, and the magnitudes are XORed into the codewords before the syndromes are checked again.
 * baseOne must be the same for syndromes and magnitudes.
 */
#include "barcode/common/reed_solomon_decoder.h"

#include <cstddef>
#include <utility>

namespace quillon {
namespace {

// Syndromes of `received` for the roots a^g .. a^(ecCount-1+g), S_0 last
// (the constant term of the syndrome polynomial). True when all are 0.
bool ComputeSyndromes(const GF256& field, const GF256Poly& received, int ecCount, int g,
                      std::vector<int>* syndromes) {
  syndromes->assign(ecCount, 0);
  bool clean = true;
  for (int i = 0; i < ecCount; ++i) {
    // A valid block has a^(i+g) as a root, so a non-zero value shows an error. i + g must stay
    // within the 256 entries of exp.
    int s = received.EvaluateAt(field.exp[i + g]);
    (*syndromes)[ecCount - 1 - i] = s;
    if (s != 0) clean = false;
  }
  return clean;
}

}  // namespace

ReedSolomonDecoder::ReedSolomonDecoder(int primitive) : field(primitive) {}

bool ReedSolomonDecoder::Decode(int ecCount, bool baseOne, std::vector<int>* codewords) const {
  const int g = baseOne ? 1 : 0;
  std::vector<int> syndromes;
  if (ComputeSyndromes(field, GF256Poly(field, *codewords), ecCount, g, &syndromes)) return true;

  GF256Poly syndrome(field, syndromes);
  GF256Poly sigma(field, std::vector<int>(1, 0));
  GF256Poly omega(field, std::vector<int>(1, 0));
  if (!RunEuclideanAlgorithm(field.BuildMonomial(ecCount, 1), syndrome, ecCount, &sigma, &omega)) {
    return false;
  }
  std::vector<int> locations;
  if (!FindErrorLocations(sigma, &locations)) return false;
  std::vector<int> magnitudes;
  FindErrorMagnitudes(omega, locations, baseOne, &magnitudes);

  const int size = static_cast<int>(codewords->size());
  for (size_t i = 0; i < locations.size(); ++i) {
    // Location a^p belongs to the power x^p, and element 0 holds the highest power: with 26
    // codewords, a^3 is index 26 - 1 - 3 = 22.
    int position = size - 1 - field.log[locations[i]];
    // A block shorter than 255 codewords has no element for the higher locations. Codewords
    // altered in earlier passes stay altered on this return.
    if (position < 0) return false;
    (*codewords)[position] ^= magnitudes[i];
  }

  // With more errors than the code can correct, the locator found above can
  // describe a pattern that does not reach a codeword (for instance a
  // constant locator, which corrects nothing). Only a block that now passes
  // every syndrome counts as corrected.
  return ComputeSyndromes(field, GF256Poly(field, *codewords), ecCount, g, &syndromes);
}

bool ReedSolomonDecoder::RunEuclideanAlgorithm(GF256Poly a, GF256Poly b, int R, GF256Poly* sigma,
                                               GF256Poly* omega) const {
  if (a.Degree() < b.Degree()) std::swap(a, b);
  GF256Poly older_remainder = a;
  GF256Poly remainder = b;
  GF256Poly older_multiplier(field, std::vector<int>(1, 0));
  GF256Poly multiplier(field, std::vector<int>(1, 1));

  // Each remainder equals its multiplier times the syndrome polynomial, modulo x^R. Stopping below
  // degree R / 2 leaves the multiplier as the locator: with R = 10 the remainder ends at degree 4
  // or less, and up to 5 errors can be located.
  while (remainder.Degree() >= R / 2) {
    if (remainder.IsZero()) return false;
    GF256Poly quotient(field, std::vector<int>(1, 0));
    GF256Poly rest = older_remainder;
    const int inverse_lead = field.Inverse(remainder.GetCoefficient(remainder.Degree()));
    // Long division: each pass cancels the leading term of rest, until its degree is below the
    // divisor's or nothing is left.
    while (rest.Degree() >= remainder.Degree() && !rest.IsZero()) {
      int degree_diff = rest.Degree() - remainder.Degree();
      int scale = field.Multiply(rest.GetCoefficient(rest.Degree()), inverse_lead);
      quotient = quotient.AddOrSubtract(field.BuildMonomial(degree_diff, scale));
      rest = rest.AddOrSubtract(remainder.MultiplyByMonomial(degree_diff, scale));
    }
    GF256Poly next_multiplier = quotient.Multiply(multiplier).AddOrSubtract(older_multiplier);
    older_remainder = std::move(remainder);
    remainder = std::move(rest);
    older_multiplier = std::move(multiplier);
    multiplier = std::move(next_multiplier);
  }

  // Scaling both by 1/z makes the constant term of sigma 1, the form the location and magnitude
  // steps assume; a zero z has no inverse.
  int z = multiplier.GetCoefficient(0);
  if (z == 0) return false;
  int inverse = field.Inverse(z);
  *sigma = multiplier.Multiply(inverse);
  *omega = remainder.Multiply(inverse);
  return true;
}

bool ReedSolomonDecoder::FindErrorLocations(const GF256Poly& locator,
                                            std::vector<int>* locations) const {
  const int n = locator.Degree();
  if (n == 1) {
    // sigma = 1 + c*x has its single root at 1/c: the location is c.
    locations->assign(1, locator.GetCoefficient(1));
    return true;
  }
  locations->assign(n, 0);
  int e = 0;
  for (int i = 1; i < 256 && e < n; ++i) {
    if (locator.EvaluateAt(i) == 0) {
      (*locations)[e] = field.Inverse(i);
      ++e;
    }
  }
  // A root is the inverse of a location, so fewer roots than the degree leaves some errors without
  // a place.
  return e == n;
}

void ReedSolomonDecoder::FindErrorMagnitudes(const GF256Poly& evaluator,
                                             const std::vector<int>& locations, bool baseOne,
                                             std::vector<int>* magnitudes) const {
  const size_t n = locations.size();
  magnitudes->assign(n, 0);
  for (size_t i = 0; i < n; ++i) {
    int y = field.Inverse(locations[i]);
    int denominator = 1;
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      // Forney's formula, with the minus in 1 - location * y done as XOR. The locations differ
      // from one another, so no factor is 0 and the denominator can be inverted.
      denominator = field.Multiply(denominator, 1 ^ field.Multiply(locations[j], y));
    }
    int magnitude = field.Multiply(evaluator.EvaluateAt(y), field.Inverse(denominator));
    // Roots starting at a^1 instead of a^0 bring in one more factor of the inverse location.
    if (baseOne) magnitude = field.Multiply(magnitude, y);
    (*magnitudes)[i] = magnitude;
  }
}

}  // namespace quillon
