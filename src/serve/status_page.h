#pragma once
// The status page: the engine's state as a small HTML page that refreshes itself and reads well
// on a phone. It only shows; it has no buttons and no forms.

#include <QByteArray>

struct TEngineSnapshot;

QByteArray StatusPageHtml(const TEngineSnapshot& snapshot);
