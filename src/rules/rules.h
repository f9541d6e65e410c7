// The player's rules of the window: the engine that listens to the lines
// and the book the command and the dialog edit.
#pragma once

#include "rules/rule_book.h"
#include "rules/rule_engine.h"

class tarv_rules {
public:
    explicit tarv_rules(tarv_rule_outputs* outputs) : engine_(outputs), book_(engine_) {}
    tarv_rules(const tarv_rules&) = delete;
    tarv_rules& operator=(const tarv_rules&) = delete;

    tarv_rule_engine& engine() { return engine_; }
    tarv_rule_book& book() { return book_; }

private:
    tarv_rule_engine engine_;
    tarv_rule_book book_;
};
