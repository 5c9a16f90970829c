# Files of engine/capture (target_sources on vellmark_engine).
