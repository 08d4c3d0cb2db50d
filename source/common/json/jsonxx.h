#pragma once

// The program's JSON library: values, reading and writing.
#include "input_adapter.h"
#include "json_exception.h"
#include "json_kind.h"
#include "json_reader.h"
#include "json_tokenizer.h"
#include "json_variant.h"
#include "json_writer.h"
#include "output_adapter.h"
#include "value_binding.h"
#include "write_options.h"
