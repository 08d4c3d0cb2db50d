<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>DesignLaunch</name>
    <message>
        <source>关于Nalo Design</source>
        <translation>About Nalo Design</translation>
    </message>
    <message>
        <source>Nalo Design 已更改/损坏，请修复后重新尝试</source>
        <translation>Nalo Design has been changed or damaged. Please repair it and try again.</translation>
    </message>
    <message>
        <source> Nalo Design 是一款专门用于逆向工程的3D建模软件，主要用于将 3D扫描数据（如点云、网格数据）转换为可编辑的CAD模型</source>
        <translation> Nalo Design is 3D modelling software for reverse engineering: it turns 3D scan data (such as point clouds and meshes) into editable CAD models</translation>
    </message>
    <message>
        <source> 了解更多</source>
        <translation> Learn more</translation>
    </message>
</context>
</TS>
