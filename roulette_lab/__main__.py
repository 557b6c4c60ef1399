import sys

# Guarded: a worker process of `compare` started by "spawn" imports this module again.
if __name__ == "__main__":
    try:
        from .cli import main
    except KeyboardInterrupt:   # Ctrl-C while the tool is still starting
        print("roulette_lab: interrupted", file=sys.stderr)
        sys.exit(130)
    sys.exit(main())
