# Labels of class "integer64" (package bit64). Each element is a double whose
# bits hold a 64-bit integer, so read as doubles the values are meaningless
# (small ids look like 5e-324, negative ones like NaN). They are sorted and
# compared by value: with bit64's own functions when bit64 can be loaded (it
# is fast), otherwise by decoding the values exactly from the bits here.

has_bit64 <- function() requireNamespace("bit64", quietly = TRUE)

# Dense ids from the sorted distinct values, as dense_ids() gives for other
# labels: the same ids as the same values given as doubles.
dense_ids_integer64 <- function(x) {
  if (!has_bit64()) return(dense_ids_integer64_decoded(x))
  labels <- bit64::sort.integer64(bit64::unique.integer64(x))
  list(id = as.integer(bit64::match.integer64(x, labels)), labels = labels)
}

integer64_is_na <- function(x) {
  if (has_bit64()) bit64::is.na.integer64(x) else words_are_na(integer64_words(x))
}

# The values as doubles (exact up to 2^53 in magnitude), NA for NA. Larger
# ones are rounded without bit64's warning: callers refuse them anyway.
integer64_as_double <- function(x) {
  if (!has_bit64()) return(words_as_double(integer64_words(x)))
  suppressWarnings(bit64::as.double.integer64(x))
}

# Without bit64: the values decoded from the bits.

# bit64's NA is the smallest 64-bit integer, -2^63.
words_are_na <- function(words) words$high == -2^31 & words$low == 0

words_as_double <- function(words) {
  value <- words$high * 2^32 + words$low
  value[words_are_na(words)] <- NA_real_
  value
}

# Doubles per call of writeBin(), which writes at most 2^31 - 1 bytes.
integer64_chunk <- 2^26

# The two 32-bit halves of each value, as doubles: high (signed) and low
# (unsigned), so that the value is high * 2^32 + low.
integer64_words <- function(x) {
  bits <- as.vector(unclass(x), "double")
  n <- length(bits)
  words <- vector("list", ceiling(n / integer64_chunk))
  for (i in seq_along(words)) {
    part <- if (n <= integer64_chunk) bits else
      bits[((i - 1) * integer64_chunk + 1):min(n, i * integer64_chunk)]
    words[[i]] <- readBin(writeBin(part, raw()), "integer", n = 2L * length(part),
                          size = 4L)
  }
  words <- c(integer(), unlist(words, use.names = FALSE))
  dim(words) <- c(2L, n)
  low_row <- if (identical(.Platform$endian, "little")) 1L else 2L
  high <- as.double(words[3L - low_row, ])
  low <- as.double(words[low_row, ])
  # readBin() reads the word 0x80000000 as NA.
  high[is.na(high)] <- -2^31
  low <- low + 2^32 * (low < 0)
  low[is.na(low)] <- 2^31
  list(high = high, low = low)
}

# Dense ids as above; the labels are the values written out in full as
# strings. Values below 2^53 in magnitude are exact as doubles and take the
# path of doubles, so they get the very ids of the same values as doubles.
dense_ids_integer64_decoded <- function(x) {
  words <- integer64_words(x)
  # -2^53 <= value < 2^53; rounded doubles cannot tell larger values apart.
  if (all(words$high >= -2^21 & words$high < 2^21)) {
    ids <- dense_ids(words$high * 2^32 + words$low)
    return(list(id = ids$id, labels = sprintf("%.0f", ids$labels)))
  }
  by_value <- order(words$high, words$low, method = "radix")
  high <- words$high[by_value]
  low <- words$low[by_value]
  n <- length(by_value)
  starts <- c(TRUE, high[-1L] != high[-n] | low[-1L] != low[-n])
  id <- integer(n)
  id[by_value] <- cumsum(starts)
  list(id = id, labels = integer64_decimal(high[starts], low[starts]))
}

# Decimal digits of high * 2^32 + low without rounding: the magnitude
# a * 2^32 + b is split as top * 10^6 + rest, all parts below 2^53.
integer64_decimal <- function(high, low) {
  negative <- high < 0
  a <- ifelse(negative, -high - (low > 0), high)
  b <- ifelse(negative & low > 0, 2^32 - low, low)
  # 2^32 = 4294 * 10^6 + 967296
  below <- a * 967296 + b
  rest <- below %% 1e6
  top <- a * 4294 + (below - rest) / 1e6
  digits <- ifelse(top > 0, sprintf("%.0f%06.0f", top, rest), sprintf("%.0f", rest))
  paste0(ifelse(negative, "-", ""), digits)
}
