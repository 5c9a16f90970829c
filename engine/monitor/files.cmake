# Files of engine/monitor (target_sources on vellmark_engine).
