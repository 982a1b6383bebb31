// The controls gallery: each test builds a window with what its control looks like and saves it as a
// PNG in the build folder (controls_<name>.png) for a reviewer to look at. Add a test to gallery_test.cpp
// (or a file of its own) and call saveGallery with the window and any free windows over it (tips, popups).
#pragma once

#include "platform/xbp/part.h"

#include <QImage>
#include <QString>

#include <vector>

namespace zem::test {

// Renders the window with the given top-level parts drawn where they stand on the screen over it, saves
// it as CONTROLS_GALLERY_DIR/controls_<name>.png and returns the picture (null when saving failed).
QImage saveGallery(const xb::xbp::PartRef& window, const QString& name,
                   const std::vector<xb::xbp::PartRef>& over = {});

}  // namespace zem::test
