"""Writing generated scene files: readable JSON, rewritten only when it changes."""
import json


def dumps(value, indent=0):
    """JSON with one entry per line, but short lists of numbers (positions, sizes,
    colours) kept on one line."""
    pad = "  " * (indent + 1)
    if isinstance(value, dict) and value:
        items = [f"{pad}{json.dumps(k)}: {dumps(v, indent + 1)}" for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + "  " * indent + "}"
    if isinstance(value, list) and value:
        if all(isinstance(v, (int, float)) for v in value):
            return json.dumps(value)
        items = [pad + dumps(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + "\n" + "  " * indent + "]"
    return json.dumps(value)
