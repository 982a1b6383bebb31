// Qt headers of the report layer, precompiled once.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QDialog>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
