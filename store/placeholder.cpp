namespace vellmark {}
