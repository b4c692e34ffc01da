// Tavrin, the report client.
#include <QApplication>

#include "platform/text/Text.h"
#include "reports/app/widgets/TavrinProgram.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vexo::tavrin::TavrinProgram::Options options;
  for (int i = 1; i < argc; ++i) options.args.push_back(vexo::FromUtf8(argv[i]));
  vexo::tavrin::TavrinProgram program(std::move(options));
  int code = 0;
  // The event loop starts only when InitInstance succeeds; ExitInstance runs in either case, and
  // without a loop the exit code is 0.
  if (program.InitInstance()) code = application.exec();
  program.ExitInstance();
  return code;
}
