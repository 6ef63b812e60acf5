var list = []; for (i = 0; i < 17; i++) list.push(i); net.processBlock(list); net.processBlock(1); net.prepareToPlay(48000.0, 128); net.get("inner").setParent("add1", 0);
