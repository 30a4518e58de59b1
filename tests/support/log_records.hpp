// The program's log records as a test sees them: while one of these lives, every record of the
// default logger at any level is kept (from any thread) instead of going nowhere. The level and
// sinks the logger had are put back when it ends.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace app_lib::testing {

struct LogRecord {
  spdlog::level::level_enum level;
  std::string text;  // "[target] message", as the program writes it
  bool operator==(const LogRecord&) const = default;
};

// For test failures: the level's name and the text.
inline void PrintTo(const LogRecord& record, std::ostream* out) {
  const auto level = spdlog::level::to_string_view(record.level);
  *out << std::string(level.data(), level.size()) << " " << record.text;
}

class LogRecords {
 public:
  LogRecords() : logger_(spdlog::default_logger()), sink_(std::make_shared<Sink>()) {
    level_ = logger_->level();
    sinks_ = logger_->sinks();
    logger_->sinks() = {sink_};
    logger_->set_level(spdlog::level::trace);
  }
  ~LogRecords() {
    logger_->sinks() = sinks_;
    logger_->set_level(level_);
  }
  LogRecords(const LogRecords&) = delete;
  LogRecords& operator=(const LogRecords&) = delete;

  std::vector<LogRecord> all() const { return sink_->taken(); }
  // The records whose text is exactly this.
  std::size_t count(spdlog::level::level_enum level, const std::string& text) const {
    std::size_t n = 0;
    for (const LogRecord& record : all()) n += record.level == level && record.text == text;
    return n;
  }

 private:
  class Sink final : public spdlog::sinks::base_sink<std::mutex> {
   public:
    std::vector<LogRecord> taken() {
      std::lock_guard<std::mutex> lock(mutex_);
      return records_;
    }

   protected:
    // base_sink holds its mutex around this call; taken() takes the same one.
    void sink_it_(const spdlog::details::log_msg& message) override {
      records_.push_back({message.level, std::string(message.payload.data(), message.payload.size())});
    }
    void flush_() override {}

   private:
    std::vector<LogRecord> records_;
  };

  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum level_;
  std::vector<spdlog::sink_ptr> sinks_;
};

}  // namespace app_lib::testing
