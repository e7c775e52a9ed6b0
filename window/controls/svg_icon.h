#pragma once

#include <QIcon>
#include <QString>

namespace kalimora {

// An icon drawn from an SVG file at whatever size and device pixel ratio it
// is asked for, so that toolbar images stay sharp on a scaled screen. It
// draws through Qt's SVG renderer directly rather than through the icon
// plugin, which a missing plugin would silently turn into an upscaled bitmap.
QIcon SvgIcon(const QString& path);

}  // namespace kalimora
