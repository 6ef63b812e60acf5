var proto = {get: function() { return this.v; }}; var obj = {v: 4, prototype: proto}; var p2 = obj.get();
