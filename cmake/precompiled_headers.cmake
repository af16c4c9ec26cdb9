# Precompiled headers for the targets with many translation units. Qt, QCoro, nlohmann-json and
# the standard library take about 4 s of every file's compile in a RelWithDebInfo build; a cold
# build (every CI run in a fresh clone is one) parses them once per target instead.
option(TARNEK_PCH "Build the larger targets with precompiled headers" ON)

set(TARNEK_PCH_CORE
  <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QMap> <QObject>
  <QPointer> <QString> <QStringList> <QUrl> <QVariant> <QCoro/QCoroTask> <nlohmann/json.hpp>
  <algorithm> <chrono> <cstdint> <functional> <map> <memory> <optional> <string> <utility> <variant> <vector>)
# What the QML module's view models and its compiled QML files add.
set(TARNEK_PCH_QML <QtQml/qqmlprivate.h> <QtQml/qqmlengine.h> <QtQml/qqmlcomponent.h> <QtQml/qjsvalue.h>
  <QtQml/qqmlregistration.h>)
set(TARNEK_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# tarnek_precompile_headers(target [header...]): the common set and the given headers.
function(tarnek_precompile_headers target)
  if(NOT TARNEK_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE ${TARNEK_PCH_CORE} ${ARGN})
  # Lets ccache cache the files that use the header (with the sloppiness set beside the launcher).
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
endfunction()
