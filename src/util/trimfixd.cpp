// Trimming of a copied fixed-width field, giving the trimmed text back too.
#include "util/util.h"

namespace tx {

std::string TRIMFIXD(std::string& text) {
  TRIMSTRG(text);
  return text;
}

}  // namespace tx
