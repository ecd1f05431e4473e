/*
 * Splits the screen width less 40 points into thirds: 320 gives 93.3.
 */
#include "catalogue/PXMVideoCollectionViewCell.h"

#include "kit/ui/Screen.h"

double PXMVideoCollectionViewCell::posterWidth() {
  return (kit::Screen::main().bounds().width() - 10 - 10 - 20) / 3;
}
